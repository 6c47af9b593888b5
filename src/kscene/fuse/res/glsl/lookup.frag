uniform sampler2D texA;
uniform sampler3D lut;
uniform float strength;
uniform vec3 size;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    vec3 d = 0.5 / size;
    vec3 m = texture3D(lut, mix(d, 1.0 - d, c.rgb)).rgb;
    gl_FragColor = toTarget(vec4(mix(c.rgb, m, strength), c.a));
}

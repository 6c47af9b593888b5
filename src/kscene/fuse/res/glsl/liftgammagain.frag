uniform sampler2D texA;
uniform float lift;
uniform float gamma;
uniform float gain;
uniform bool applyToLum;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    vec3 rgb;
    if (applyToLum) {
        float l0 = luminance(c.rgb);
        float l = lift + gain * pow(l0, gamma);
        rgb = c.rgb * (l / l0);
    } else {
        rgb = lift + gain * pow(c.rgb, vec3(gamma));
    }
    gl_FragColor = toTarget(vec4(max(rgb, vec3(0.0)), c.a));
}
